// What the header and the carousel link to; the addresses are build settings.
import discordIcon from "../assets/icons/discord.svg";
import instagramIcon from "../assets/icons/instagram.svg";
import telegramIcon from "../assets/icons/telegram.svg";
import tiktokIcon from "../assets/icons/tiktok.svg";
import youtubeIcon from "../assets/icons/youtube.svg";
import springBp from "../assets/images/news/spring_bp.jpg";
import springUpd from "../assets/images/news/spring_upd.jpg";
import sum26bp from "../assets/images/news/sum26bp.jpg";
import sum26upd from "../assets/images/news/sum26upd.jpg";
import { pageSettings } from "./buildSettings";

export interface MenuLinkItem {
  href: string;
  text: string;
}

export interface SocialButton {
  href: string;
  icon: string;
  label: string;
}

export interface NewsItem {
  id: number;
  image: string;
  href: string;
  title: string;
}

const { links, news } = pageSettings;

export const menuLinks: MenuLinkItem[] = [
  { href: links.site, text: "САЙТ" },
  { href: links.shop, text: "МАГАЗИН" },
  { href: links.forum, text: "ФОРУМ" },
];

export const socialButtons: SocialButton[] = [
  { href: links.tiktok, icon: tiktokIcon, label: "TikTok" },
  { href: links.telegram, icon: telegramIcon, label: "Telegram" },
  { href: links.instagram, icon: instagramIcon, label: "Instagram" },
  { href: links.youtube, icon: youtubeIcon, label: "YouTube" },
  { href: links.discord, icon: discordIcon, label: "Discord" },
];

export const newsItems: NewsItem[] = [
  { id: 1, image: sum26upd, href: news.sum26upd, title: "🌊 ПРЕМ’ЄРА ЛІТНЬОГО ОНОВЛЕННЯ 🌊" },
  { id: 2, image: sum26bp, href: news.sum26bp, title: "☀️🏖️ ПРЕМ’ЄРА ЛІТНЬОГО BATTLE PASS 🏖️☀️" },
  { id: 3, image: springUpd, href: news.springUpd, title: "🌸🌿 ОГЛЯД ВЕСНЯНОГО ОНОВЛЕННЯ 🌿🌸" },
  { id: 4, image: springBp, href: news.springBp, title: "🌸⚔️ ПРЕМ’ЄРА ВЕСНЯНОГО BATTLE PASS ⚔️🌸" },
];
